// Why a piece of work was not done as asked: what a writer, a move or a
// reader run gives when something went wrong (support/errors.h says where
// each kind of failure goes). The message is the sentence the user sees;
// the kind says what it means for the output.
#pragma once

#include <optional>
#include <string>

namespace kelvara::support {

enum class FailureKind {
    Unread,     // the database could not be read (nothing was made), or a part of it (the output was made without it)
    NotWritten, // the output could not be made, written or closed whole
    NotHeld,    // the output has no place for it (a Jet file's limits): it was left out
};

struct Failure {
    FailureKind kind;
    std::string message;

    bool operator==(const Failure&) const = default;
};

// A writer's result: nullopt when all went well, else its failure.
using Outcome = std::optional<Failure>;

// The failure's message, or "" when all went well: for a line or a check
// that shows either.
inline std::string failureText(const Outcome& outcome)
{
    return outcome ? outcome->message : std::string();
}

} // namespace kelvara::support
