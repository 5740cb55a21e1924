/*
 * Runs the reader process for one table or one complex field and passes its rows on while they
 * arrive. readRows() starts the child, whose output goes piece by piece to FrameReceiver::take(),
 * which cuts it into frames, decodes them and calls the consumer. The receiver and readRows()
 * share one TableReadResult: the receiver fills in the row count and the complete or cancelled
 * flag, and readRows() adds an error message when neither flag is set. Consumer exceptions are
 * kept until the child's run is over and then rethrown.
 */
#include "schema/row_stream.h"

#include "schema/file_paths.h"
#include "schema/row_codec.h"
#include "schema/passwords.h"
#include "schema/schema_reader.h"
#include "support/child_process.h"

#include <cstring>
#include <exception>

namespace kelvara::schema {
namespace {

// what: "Table 'T'", or "The values of field 'F' of table 'T'".
std::string stoppedMessage(const std::string& what, std::int64_t rowsRead, const std::string& why)
{
    if (rowsRead == 0)
        return what + " could not be read: " + why + ".";
    // Rows count from 1, so after 1200 rows handed over the read stopped at row 1201.
    return what + " could not be read completely: it stopped at row " +
           std::to_string(rowsRead + 1) + " (" + why + ").";
}

// Takes the reader's output piece by piece, hands each whole frame's rows to
// the consumer; holds at most one frame and one piece.
class FrameReceiver {
public:
    // Keeps references to the consumer and the result, so both must outlive the receiver.
    FrameReceiver(std::size_t columns, RowConsumer& consumer, TableReadResult& result)
        : columns_(columns), consumer_(consumer), result_(result) {}

    // false: stop the reader (the end, a cancel, garbage or an exception to pass on).
    bool take(std::string_view piece)
    {
        pending_.append(piece);
        std::size_t used = 0;
        try {
            // A piece may hold several frames or only part of one. A frame of 305 bytes arriving
            // as 200 and 105 leaves the loop at the size check the first time, stays in pending_,
            // and is decoded on the second call.
            while (!ended_ && pending_.size() - used >= kRowFrameHeader) {
                const std::string_view rest(pending_.data() + used, pending_.size() - used);
                const std::size_t size = rowFrameSize(rest);
                if (size > rest.size())
                    break;
                decodeRowFrame(rest.substr(0, size), columns_, frame_);
                used += size;
                handleFrame();
            }
        } catch (const CodecError&) {
            // Not kept for rethrowing: a broken stream becomes a message in the result.
            garbled_ = true;
            ended_ = true;
        } catch (...) {
            // Kept instead of let through, so that the code running the child can finish;
            // readRows() rethrows it afterwards.
            thrown_ = std::current_exception();
            ended_ = true;
        }
        // Erased once per piece, not per frame, so the remaining bytes are moved only once.
        pending_.erase(0, used);
        return !ended_;
    }

    bool ended() const { return ended_; }
    bool garbled() const { return garbled_; }
    const std::string& failureNote() const { return failureNote_; }
    void rethrowConsumerError() const
    {
        if (thrown_)
            std::rethrow_exception(thrown_);
    }

private:
    // Acts on the frame just decoded into frame_. Setting ended_ makes take() stop its loop and
    // return false, so later bytes are ignored.
    void handleFrame()
    {
        switch (frame_.kind) {
        case RowFrameKind::Start:
            consumer_.tableStarts(frame_.number);
            break;
        case RowFrameKind::Rows:
            // Rows of a chunk the consumer refuses, or throws on, are not added to rowsRead.
            if (!consumer_.putRows(frame_.rows)) {
                result_.cancelled = true;
                ended_ = true;
                return;
            }
            result_.rowsRead += static_cast<std::int64_t>(frame_.rows.size());
            break;
        case RowFrameKind::End:
            // The End frame's count is checked against the rows handed over: if it says 500 and
            // 480 came, the read counts as garbled, not complete.
            garbled_ = frame_.number != result_.rowsRead;
            result_.complete = !garbled_;
            ended_ = true;
            break;
        case RowFrameKind::Failure:
            // The note must not stay empty, because readRows() takes an empty one to mean that no
            // Failure frame came.
            failureNote_ = frame_.note.empty() ? "the reader gave no reason" : frame_.note;
            ended_ = true;
            break;
        }
    }

    std::size_t columns_;
    RowConsumer& consumer_;
    TableReadResult& result_;
    std::string pending_;
    // One frame object serves the whole stream, so its rows and their strings can be reused from
    // frame to frame.
    RowFrame frame_;
    bool ended_ = false;
    bool garbled_ = false;
    std::string failureNote_;
    std::exception_ptr thrown_;
};

// One run of the reader with args, whose rows have columns values each;
// messages name what is read as `what`.
TableReadResult readRows(const std::vector<std::string>& args, const std::string& what, std::size_t columns,
                         RowConsumer& consumer, const RowReadOptions& options)
{
    ReaderOptions readerOptions;
    readerOptions.readerExecutable = options.readerExecutable;
    const std::string reader = schemaReaderExecutable(readerOptions);

    TableReadResult result;
    FrameReceiver receiver(columns, consumer, result);
    std::string passwords = passwordInputForReader();
    const support::ChildRun run = support::runChildWhileItSends(
        reader, args, options.stallLimit, [&](std::string_view piece) { return receiver.take(piece); }, passwords);
    // Wiped before the rethrow below, which would otherwise leave the function with the passwords
    // still in memory.
    wipeText(passwords);
    receiver.rethrowConsumerError();
    // Looked at before run.outcome: once the End frame matched or the consumer cancelled, how the
    // process ended no longer matters.
    if (result.complete || result.cancelled)
        return result;

    // The reason is picked in order: a broken stream, then the reader's own note, and only then
    // the way the process ended.
    std::string why;
    // Rows the reader can't frame come from data it could not make sense
    // of: what the user can act on is the file.
    if (receiver.garbled())
        why = "the file is damaged or cut short";
    else if (!receiver.failureNote().empty())
        why = receiver.failureNote();
    else {
        switch (run.outcome) {
        case support::ChildOutcome::CouldNotStart:
            // Has a message of its own, since the fault lies with the reader program and not with
            // the table.
            result.error = what + " could not be read: the schema reader " + quoted(reader) +
                           " could not be started: " + std::strerror(run.error) + ".";
            return result;
        case support::ChildOutcome::TimedOut:
            why = "the schema reader sent nothing for " + support::durationText(options.stallLimit);
            break;
        case support::ChildOutcome::Signalled:
            why = "reading it made the schema reader crash";
            break;
        case support::ChildOutcome::TooMuchOutput:
        // Even an ordinary exit lands here when no End or Failure frame came before it.
        case support::ChildOutcome::Exited:
            why = "the schema reader's answer ended early";
            break;
        }
    }
    result.error = stoppedMessage(what, result.rowsRead, why);
    return result;
}

} // namespace

TableReadResult readTableRows(const std::string& path, const std::string& table,
                              const std::vector<std::string>& columns, RowConsumer& consumer,
                              const RowReadOptions& options)
{
    // Throws for an unusable file before a process is started; later trouble with the table goes
    // into the result.
    checkDatabasePath(path);
    std::vector<std::string> args{"--rows", path, table};
    // The column names follow the table name, and their number goes to the decoder, which needs it
    // to split the values into rows.
    args.insert(args.end(), columns.begin(), columns.end());
    return readRows(args, "Table " + quoted(table), columns.size(), consumer, options);
}

TableReadResult readComplexValues(const std::string& path, const std::string& table, const std::string& field,
                                  std::size_t valueFields, RowConsumer& consumer, const RowReadOptions& options)
{
    checkDatabasePath(path);
    // The extra value is the complex id at the front of each row: a field with 2 value fields
    // gives rows of 3 values.
    return readRows({"--values", path, table, field}, "The values of field " + quoted(field) + " of table " + quoted(table),
                    valueFields + 1, consumer, options);
}

} // namespace kelvara::schema
