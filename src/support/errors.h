// How the program reports failures, everywhere the same way:
//
// 1. A failure of the whole file (it is missing, damaged, can't be read, a
//    name asked for isn't in it) is an exception of one type, SchemaError
//    (schema/snapshot.h), whose what() is the sentence the user sees.
// 2. A failure of one table (its definition is damaged, its linked file is
//    gone) is that TableDef's `error`; the rest of the snapshot stays good
//    and every writer leaves that table out with a note.
// 3. A writer of text (the module, a SQL text) returns
//    std::optional<std::string>: nullopt when all went well, otherwise the
//    description the user sees. Never "" for success. Inside a writer, a sink
//    that can't write throws its own error type, which the writer traps.
// 4. A target of a move (targets/target.h) throws TargetError, whose what()
//    is the message, from any of its steps; the move (targets/move.h) catches
//    it, rolls the target back and hands the message on in its summary
//    (MoveSummary::failure), so that a move as a whole never throws.
// 5. A bad command line is a std::invalid_argument with the usage message,
//    caught where the arguments are read.
//
// Messages are whole sentences where they are shown alone, and the words
// after a name ("is damaged or ...") where a caller puts the name first.
#pragma once
