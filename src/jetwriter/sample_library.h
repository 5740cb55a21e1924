// The sample database the build writes (share/kelvara-wizard/
// sample-library.mdb), which `./setup.sh run` opens when no database is
// named: a small lending library of authors, books, members and loans, with
// the relations between them, validation rules, defaults, indexes of every
// kind, saved queries of several kinds and rows of every field type.
#pragma once

#include "jetwriter/jet4_writer.h"

#include <string>
#include <vector>

namespace kelvara::jetwriter {

struct SampleDatabase {
    JetDatabase database;
    std::vector<std::vector<schema::Row>> rows; // by table
};

SampleDatabase sampleLibrary();

// Writes the sample to path (created or truncated); the writer's notes,
// which are empty: everything of the sample is written. Throws
// JetWriteError, or std::runtime_error when the file can't be made.
std::vector<std::string> writeSampleLibrary(const std::string& path);

} // namespace kelvara::jetwriter
