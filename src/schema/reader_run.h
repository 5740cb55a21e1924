// What a run of the reader executable (kelvara-schema-reader) came to, in
// words. Every message about a reader run is made here, for the database the
// user opened as for a linked file the reader follows with a run of its own.
#pragma once

#include "schema/snapshot_codec.h"
#include "support/child_process.h"
#include "support/outcome.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kelvara::schema {

// Whose run it was: the same fault is told in two forms.
enum class ReaderRunOf {
    OpenedFile, // a sentence about the file: The file "x.mdb" is damaged or is not a Jet database (...).
    LinkedFile, // the words after a linked file's name: is damaged or is not a Jet database (...)
};

struct ReaderRunContext {
    ReaderRunOf of = ReaderRunOf::OpenedFile;
    std::string path;   // the file it read
    std::string reader; // the reader executable that was started
    std::chrono::milliseconds timeLimit{};
};

// What the reader's answer said, once decoded.
struct ReaderAnswer {
    ReaderFailure failure = ReaderFailure::None;
    std::string_view detail;
};

// Whether the reader could not read a file for its encryption: no password
// was given, a wrong one, or its scheme is one we can't read.
bool isEncryptionFailure(ReaderFailure failure);

// Such a failure as the words after the file's name ("is encrypted with a
// password: set KELVARA_PASSWORD, ..."); scheme names an unknown scheme.
std::string encryptedFileWords(ReaderFailure failure, std::string_view scheme);

// Such a failure of the file at path as a sentence of its own ("The file
// 'x' is encrypted with a password: ...", "The password for 'x' is not
// right").
std::string encryptedFileSentence(const std::string& path, ReaderFailure failure, std::string_view scheme = {});

// Decodes the output collected by a run that ended by itself into reply;
// nullopt when the run was cut short or its output is no complete answer.
std::optional<ReaderAnswer> decodeReaderRun(const support::ChildRun& run, ReaderReply& reply);

// Why run did not read the file (Unread), given its decoded answer (nullopt:
// the output was no complete answer); nullopt when it read the file.
support::Outcome describeReaderRun(const support::ChildRun& run, const std::optional<ReaderAnswer>& answer,
                                   const ReaderRunContext& context);

} // namespace kelvara::schema
