// The form in which kelvara-schema-reader --rows streams a table's rows to
// the program over a pipe: a sequence of frames, each a kind byte, a length
// (4 bytes, little-endian) and that many bytes of body.
//
//   Start   body: the table's stored row count (varint)
//   Rows    body: a row count, then per row per column: a kind byte and the
//           value (zigzag varint for Boolean/Integer/Currency, 4 or 8 raw
//           little-endian bytes for Single/Double, varint length + bytes for
//           the text kinds, nothing for Null)
//   End     body: the number of rows sent (varint): the read is complete
//   Failure body: the rows sent before (varint) and a short note (text): the
//           read stopped there
//
// A Rows frame holds at most a few hundred KiB (rows are packed until the
// frame passes kRowFrameTarget; one row with a huge value is a frame of its
// own). The decoder checks every length, so a truncated or garbled stream
// gives a CodecError, never a bad read.
#pragma once

#include "schema/row_value.h"
#include "schema/snapshot_codec.h" // CodecError

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::schema {

enum class RowFrameKind : std::uint8_t { Start = 'S', Rows = 'R', End = 'E', Failure = 'F' };

inline constexpr std::size_t kRowFrameHeader = 5;
inline constexpr std::size_t kRowFrameTarget = std::size_t(256) << 10;
// No frame is larger than this: a value can't be (Jet files stop at 2 GiB).
inline constexpr std::size_t kRowFrameLimit = std::size_t(2) << 30;

// Builds Rows frames: add rows until full(), then take().
class RowFrameWriter {
public:
    void addRow(const Row& row);
    void addValue(const Value& v); // one value of the current row
    void endRow()
    {
        ++rows_;
        rowsEnd_ = body_.size();
    }
    // Takes back the values added since the last whole row (a row that
    // turned out unreadable part way).
    void dropPartialRow() { body_.resize(rowsEnd_); }
    std::size_t rows() const { return rows_; }
    bool full() const { return body_.size() >= kRowFrameTarget; }
    bool empty() const { return rows_ == 0; }
    std::string take(); // the frame; the writer is empty again

private:
    std::string body_;
    std::uint64_t rows_ = 0;
    std::size_t rowsEnd_ = 0; // the end of the last whole row in body_
};

std::string encodeStartFrame(std::int64_t storedRowCount);
std::string encodeEndFrame(std::int64_t rowsSent);
std::string encodeFailureFrame(std::int64_t rowsSent, std::string_view note);

struct RowFrame {
    RowFrameKind kind = RowFrameKind::Start;
    std::int64_t number = 0; // Start: stored row count; End/Failure: rows sent
    std::string note;        // Failure
    std::vector<Row> rows;   // Rows
};

// The size of the whole frame at the start of bytes, once its header is
// there (at least kRowFrameHeader bytes); throws CodecError for a frame
// that can't be one.
std::size_t rowFrameSize(std::string_view bytes);

// Decodes one whole frame (exactly rowFrameSize bytes) of a stream whose
// rows have the given number of columns. out's rows are reused.
void decodeRowFrame(std::string_view frame, std::size_t columns, RowFrame& out);

} // namespace kelvara::schema
