// How the program reports failures, everywhere the same way:
//
// 1. A failure of the whole file (it is missing, damaged, can't be read, a
//    name asked for isn't in it) is an exception of one type, SchemaError
//    (schema/snapshot.h), whose what() is the sentence the user sees.
// 2. A failure of one table (its definition is damaged, its linked file is
//    gone) is that TableDef's `error`; the rest of the snapshot stays good
//    and every writer leaves that table out with a note.
// 3. A writer's failure is a support::Failure (support/outcome.h): the
//    message the user sees and its kind (Unread, NotWritten, NotHeld). The
//    module writers return a support::Outcome, nullopt when all went well;
//    the Jet writer's parts say in a member `failure` why a relation, a
//    property blob or a query's text can't be stored, and the writer makes
//    a note of it. Inside a writer, a sink that can't write throws its own
//    error type (modulegen's WriteError, the Jet writer's JetWriteError),
//    which the writer traps or its caller turns into the message.
// 4. A SQL script always has its text: each table or query that could not
//    be read stands in it as a comment and in its list `unreadObjects`
//    (sqlgen/sqlgen.h, EngineScript::unreadObjects()). A Jet expression the
//    translator can't translate gives its reason in `refusal`
//    (sqlgen/jet_translation.h), and the object is a comment saying it.
// 5. A target of a move (targets/target.h) throws TargetError, whose what()
//    is the message, from any of its steps; the move (targets/move.h) catches
//    it, rolls the target back and hands the message on in its summary
//    (MoveSummary::failure, a text: empty when the target did not fail), so
//    that a move as a whole never throws.
// 6. A bad command line is a std::invalid_argument with the usage message,
//    caught where the arguments are read.
//
// Messages are whole sentences where they are shown alone, and the words
// after a name ("is damaged or ...") where a caller puts the name first.
#pragma once
