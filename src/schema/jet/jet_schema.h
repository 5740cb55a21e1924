// Reading a Jet database's schema with libmdb, in the DAO view the program
// uses. Only kelvara-schema-reader links this: libmdb can crash or loop on
// damaged files, so it never runs inside the program itself.
#pragma once

#include "schema/snapshot.h"
#include "schema/snapshot_codec.h"
#include "support/outcome.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace kelvara::schema {

// The whole read failed (for example the file is not a Jet database).
class JetReadError : public std::runtime_error {
public:
    JetReadError(ReaderFailure failure, const std::string& detail)
        : std::runtime_error(detail), failure_(failure) {}
    ReaderFailure failure() const { return failure_; }

private:
    ReaderFailure failure_;
};

// The schema of a linked file, or why it was not read (Unread), its message
// the end of a sentence that starts with the file's name ("is damaged or
// ..."), and the reader's kind of failure when it answered with one.
struct LinkedFileResult {
    std::optional<Snapshot> snapshot;
    support::Outcome failure;
    ReaderFailure readerFailure = ReaderFailure::None;
};
using LinkedFileReader = std::function<LinkedFileResult(const std::string& path)>;

// Reads every table, field, index, property and querydef of the database at
// path; linked tables come from readLinked, called once per linked file. A
// table that can't be read keeps its name and gets an error text; a file
// that can't be read at all throws JetReadError.
Snapshot readJetSchema(const std::string& path, const LinkedFileReader& readLinked);

} // namespace kelvara::schema
