// The compact binary form in which kelvara-schema-reader hands a snapshot (or
// the reason it has none) back to the program over a pipe.
//
// Layout: the magic "KWS1", a reply kind byte, the body, the magic "END1".
// A snapshot's body is its members in the order of their tables
// (snapshot_members.h), lists as a count and their items.
// Integers are LEB128 varints (signed ones zigzag-coded), texts a varint
// length and the bytes. The decoder checks every length against the input,
// so truncated or garbled input gives a CodecError, never a bad read.
#pragma once

#include "schema/snapshot.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvara::schema {

// Why the reader could not produce a snapshot.
enum class ReaderFailure : std::uint8_t {
    None = 0,
    NotJetDatabase = 1, // the engine refused the file or its catalog
    OutOfMemory = 2,
    Internal = 3,       // anything else; detail says what
    NeedsPassword = 4,  // encrypted (or a Jet 4 database password), none given
    WrongPassword = 5,  // the file's verifier refused the password given
    UnknownEncryption = 6, // encrypted with a scheme detail names
};
constexpr ReaderFailure kLastReaderFailure = ReaderFailure::UnknownEncryption;

struct ReaderReply {
    ReaderFailure failure = ReaderFailure::None;
    std::string detail; // for failures, a short technical note
    Snapshot snapshot;  // when failure is None
};

class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string encodeSnapshotReply(const Snapshot& snapshot);
std::string encodeFailureReply(ReaderFailure failure, std::string_view detail);

// Throws CodecError when bytes are not one complete reply.
ReaderReply decodeReply(std::string_view bytes);

} // namespace kelvara::schema
