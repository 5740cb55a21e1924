// Reading a database's schema. libmdb, which does the reading, can crash or
// hang on damaged files, so it runs in a child process of its own
// (kelvara-schema-reader) with a time limit; this side only decodes the
// snapshot the child sends back.
#pragma once

#include "schema/snapshot.h"

#include <chrono>
#include <string>

namespace kelvara::schema {

struct ReaderOptions {
    std::chrono::milliseconds timeLimit{30000};
    // Path of the reader executable; empty: kelvara-schema-reader beside the
    // running program (or KELVARA_SCHEMA_READER from the environment).
    std::string readerExecutable;
};

// Reads the whole schema of the database at path: the database as opened
// read-only and shared. Throws SchemaError whose what() is the description to
// show the user (missing file, folder, unreadable, empty, damaged, time-out).
Snapshot readSnapshot(const std::string& path, const ReaderOptions& options = {});

} // namespace kelvara::schema
