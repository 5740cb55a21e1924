// How the program reports what went wrong, everywhere the same way, and the
// one word for each meaning:
//
//   error    an exception (SchemaError, TargetError, ...), or the reader's
//            error of one table (TableDef::error, the JSON key "error";
//            TableReadResult::error), or a Jet text's syntax error
//            (JetExpressionParse::error)
//   failure  an operation that did not do what was asked: a
//            support::Failure, or a support::Outcome that holds none when
//            all went well (support/outcome.h)
//   damage   a note of what the reader found damaged in a file
//            (Snapshot::damage, the reader's scans and long values)
//   refusal  the translator's reason that a Jet expression has no
//            translation (sqlgen/jet_translation.h)
//   notes    what a writer or a target left out or wrote otherwise, and why
//   unread   what the reader could not read and a writer therefore left out
//            (MovePlan::unreadTables, SqlScript::unreadObjects)
//
// 1. A failure of the whole file (it is missing, damaged, can't be read, a
//    name asked for isn't in it) is an exception of one type, SchemaError
//    (schema/snapshot.h), whose what() is the sentence the user sees; the
//    reader run's own failure is an Outcome of kind Unread
//    (schema/reader_run.h, describeReaderRun) that becomes that exception.
// 2. A failure of one table (its definition is damaged, its linked file is
//    gone) is that TableDef's `error`; the rest of the snapshot stays good
//    and every writer leaves that table out with a note. What the reader
//    found damaged on its way is in the snapshot's `damage`.
// 3. A writer's failure is a support::Failure (support/outcome.h): the
//    message the user sees and its kind: Unread (the database or a part of
//    it could not be read), NotWritten (the output could not be made,
//    written or closed whole), NotHeld (the output has no place for it).
//    The module writers return a support::Outcome, nullopt when all went
//    well; the Jet writer's parts say in a member `failure` why a relation,
//    a property blob or a query's text can't be stored, and
//    jetwriter::whyJetCantHold why a field can't; the writer makes a note
//    of each. Inside a writer, a sink that can't write throws its own error
//    type (modulegen's WriteError, the Jet writer's JetWriteError), which
//    the writer traps or its caller turns into the message.
// 4. A SQL script always has its text: each table or query the reader could
//    not read stands in it as a comment and in its list `unreadObjects`
//    (sqlgen/sqlgen.h, EngineScript::unreadObjects()). A Jet expression the
//    translator can't translate gives its reason in `refusal`
//    (sqlgen/jet_translation.h), and where the object would have been the
//    script has a comment saying it.
// 5. A target of a move (targets/target.h) throws TargetError, whose what()
//    is the message, from any of its steps; the move (targets/move.h) catches
//    it, rolls the target back and hands it on in its summary as
//    MoveSummary::failure, an Outcome of kind NotWritten (nullopt when the
//    target did not fail), so that a move as a whole never throws. The
//    tables that could not be read completely are the summary's
//    `incomplete`.
// 6. A bad command line is a std::invalid_argument with the usage message,
//    caught where the arguments are read.
//
// Messages are whole sentences where they are shown alone, and the words
// after a name ("is damaged or ...") where a caller puts the name first.
#pragma once
