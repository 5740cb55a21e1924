// Reading a database's schema. libmdb, which does the reading, can crash or
// hang on damaged files, so it runs in a child process of its own
// (kelvara-schema-reader) with a time limit; this side only decodes the
// snapshot the child sends back.
//
// The parts of reading, and where each one is:
//   schema/schema_reader.h     readSnapshot(): the program's side (this file):
//                              checks the path, starts the reader, decodes.
//   support/child_process.h    runChild(): starts any helper program within a
//                              time limit; knows nothing of databases.
//   schema/reader_run.h        describeReaderRun(): every message about a run
//                              of the reader that did not read the file.
//   schema/snapshot_codec.h    the reader's answer on the wire.
//   schema/jet/reader_main.cpp the reader executable, kelvara-schema-reader.
//   schema/jet/jet_schema.h    readJetSchema(): the walk over the Jet file
//                              with libmdb, inside the reader only.
#pragma once

#include "schema/snapshot.h"

#include <chrono>
#include <string>
#include <vector>

namespace kelvara::schema {

struct ReaderOptions {
    std::chrono::milliseconds timeLimit{30000};
    // Each linked file is read by a run of its own within this (side by
    // side with the others, and within what is left of timeLimit); one that
    // takes longer fails only the tables linked to it.
    std::chrono::milliseconds linkedFileTimeLimit{10000};
    // Path of the reader executable; empty: kelvara-schema-reader beside the
    // running program (or KELVARA_SCHEMA_READER from the environment).
    std::string readerExecutable;
    // More than this from the reader can only be garbage (the snapshot of
    // 2000 tables of 40 fields takes 1.5 MiB).
    std::size_t answerLimit = std::size_t(256) << 20;
    // A big answer becomes a big snapshot: with this, the heap it is built
    // on gets huge pages (support/heap_pages.h), which a short-lived
    // process, such as a command-line form, can afford to keep.
    bool bigSnapshotOnHugePages = false;
    // For a process with no other thread (a command-line form): the reader
    // runs in a copy of this process that loads the reader module
    // (reader_module.h) instead of starting the reader program, when the
    // module is beside the program of readerExecutable's default and the
    // file is not a big one (whose reader wants settings of its own from
    // the start). The same reader either way, in a process of its own.
    bool forkReader = false;
};

// The file is encrypted with a password (or has a Jet 4 database password)
// and none was given for it, or a wrong one: asking the user may help.
// what() is the message to show ("The file 'x' is encrypted with a
// password: ...", "The password for 'x' is not right").
class PasswordError : public SchemaError {
public:
    enum class Kind { Needed, Wrong };
    PasswordError(Kind kind, std::string path, const std::string& message, std::string linkedFrom = {})
        : SchemaError(message), kind_(kind), path_(std::move(path)), linkedFrom_(std::move(linkedFrom))
    {
    }
    Kind kind() const { return kind_; }
    // The file that wants the password.
    const std::string& path() const { return path_; }
    // For a linked file: the database opened, whose tables link to it;
    // empty when the opened file itself wants the password.
    const std::string& linkedFrom() const { return linkedFrom_; }

private:
    Kind kind_;
    std::string path_;
    std::string linkedFrom_;
};

// The linked files of a snapshot that want a password
// (Snapshot::lockedLinkedFiles), each as the PasswordError to ask on: the
// opened file reads without them, their tables carry the error, and a read
// with their passwords opens those tables too.
std::vector<PasswordError> linkedFilePasswordErrors(const Snapshot& snapshot);

// Reads the whole schema of the database at path: the database as opened
// read-only and shared, with the passwords remembered (schema/passwords.h).
// Throws SchemaError whose what() is the description to show the user
// (missing file, folder, unreadable, empty, damaged, time-out, encrypted:
// PasswordError when a password may help).
Snapshot readSnapshot(const std::string& path, const ReaderOptions& options = {});

// The checks readSnapshot makes before starting the reader: throws
// SchemaError for an empty name, a missing file, a folder, something that
// is no regular file, a file that can't be opened, an empty file.
void checkDatabasePath(const std::string& path);

// The description of a failed open of path with errno value error.
std::string describeOpenFailure(const std::string& path, int error);

// The reader executable readSnapshot starts: options.readerExecutable, else
// $KELVARA_SCHEMA_READER, else kelvara-schema-reader beside the running
// program, else in ../libexec/kelvara-wizard/ from there.
std::string schemaReaderExecutable(const ReaderOptions& options = {});

} // namespace kelvara::schema
