/*
 * Turns table rows into length-prefixed frames and back. On the sending side, values collect in a
 * body string until take() puts the row count before them and frame() adds the kind and length. On
 * the receiving side, rowFrameSize() judges a frame by its header alone, then decodeRowFrame()
 * walks the body with a Cursor whose reads are bounds-checked. The column count isn't in the
 * frame, so both sides must agree on it. Malformed input ends in the one CodecError thrown by
 * fail().
 */
#include "schema/row_codec.h"

#include "schema/number_coding.h"

#include <cstring>

namespace kelvara::schema {
namespace {

[[noreturn]] void fail() { throw CodecError("the reader's rows are incomplete or garbled"); }

// putNumber returns the position after the last byte it wrote, so the difference from the start of
// the buffer is the encoded length.
void putVarint(std::string& out, std::uint64_t v)
{
    char bytes[kLongestNumber];
    out.append(bytes, static_cast<std::size_t>(putNumber(bytes, v) - bytes));
}
// Zigzag folds the sign into the lowest bit, so small negative numbers stay short too: -1 becomes
// 1 and 1 becomes 2.
void putSigned(std::string& out, std::int64_t v) { putVarint(out, zigZag(v)); }
template <typename T>
void putRaw(std::string& out, T v)
{
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v); // the reader and the program run on the same machine
    out.append(bytes, sizeof v);
}

std::string frame(RowFrameKind kind, const std::string& body)
{
    std::string out;
    out.reserve(kRowFrameHeader + body.size());
    out.push_back(static_cast<char>(kind));
    // The length counts the body only, without the header's 5 bytes. A body of 300 bytes (0x12C)
    // is written as 2C 01 00 00, lowest byte first.
    const auto n = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    out += body;
    return out;
}

// Reads a frame's body from front to back. pos_ never passes the end of in_, which the
// subtractions in bytes() and left() rely on. It only views the bytes, so the buffer must outlive
// it and the views it returns.
class Cursor {
public:
    explicit Cursor(std::string_view in) : in_(in) {}
    std::uint8_t byte()
    {
        if (pos_ >= in_.size())
            fail();
        return static_cast<std::uint8_t>(in_[pos_++]);
    }
    std::uint64_t varint()
    {
        const char* at = in_.data() + pos_;
        std::uint64_t v = 0;
        if (!takeNumber(at, in_.data() + in_.size(), v))
            fail();
        // takeNumber has moved at past the number; pos_ follows only once the number proved whole.
        pos_ = static_cast<std::size_t>(at - in_.data());
        return v;
    }
    std::int64_t signedNumber() { return unZigZag(varint()); }
    std::string_view bytes(std::uint64_t n)
    {
        // Compared with what is left instead of adding n to pos_: n comes from the stream and may
        // be near 2^64, where the sum would wrap round and pass the check.
        if (n > in_.size() - pos_)
            fail();
        const std::string_view s = in_.substr(pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return s;
    }
    template <typename T>
    T raw()
    {
        T v;
        // Copied with memcpy because the value may lie at any offset, aligned or not; bytes()
        // checks the length before the copy.
        std::memcpy(&v, bytes(sizeof v).data(), sizeof v);
        return v;
    }
    std::size_t left() const { return in_.size() - pos_; }
    bool atEnd() const { return pos_ == in_.size(); }

private:
    std::string_view in_;
    std::size_t pos_ = 0;
};

void readValue(Cursor& c, Value& v)
{
    const std::uint8_t kind = c.byte();
    if (kind > kLastValueKind)
        fail();
    v.kind = static_cast<ValueKind>(kind);
    // v may still hold a value from an earlier frame. The members its new kind doesn't use are
    // reset, since Value's operator== compares them all.
    v.integer = 0;
    v.real = 0;
    v.text.clear();
    switch (v.kind) {
    case ValueKind::Null:
        break;
    case ValueKind::Boolean:
        v.integer = c.signedNumber();
        if (v.integer != 0 && v.integer != 1)
            fail();
        break;
    case ValueKind::Integer:
    case ValueKind::Currency:
        v.integer = c.signedNumber();
        break;
    case ValueKind::Single:
        v.real = c.raw<float>();
        break;
    case ValueKind::Double:
        v.real = c.raw<double>();
        break;
    case ValueKind::Decimal:
    case ValueKind::DateTime:
    case ValueKind::Text:
    case ValueKind::Binary:
    case ValueKind::Guid: {
        // The length is read first, as the argument, so bytes() starts right after it.
        const std::string_view s = c.bytes(c.varint());
        v.text.assign(s.data(), s.size());
        break;
    }
    }
}

} // namespace

void RowFrameWriter::addValue(const Value& v)
{
    body_.push_back(static_cast<char>(v.kind));
    switch (v.kind) {
    case ValueKind::Null:
        break;
    case ValueKind::Boolean:
    case ValueKind::Integer:
    case ValueKind::Currency:
        putSigned(body_, v.integer);
        break;
    case ValueKind::Single:
        // A Single travels as 4 bytes; the reader widens them to a double again, which loses
        // nothing.
        putRaw(body_, static_cast<float>(v.real));
        break;
    case ValueKind::Double:
        putRaw(body_, v.real);
        break;
    case ValueKind::Decimal:
    case ValueKind::DateTime:
    case ValueKind::Text:
    case ValueKind::Binary:
    case ValueKind::Guid:
        putVarint(body_, v.text.size());
        body_ += v.text;
        break;
    }
}

void RowFrameWriter::addRow(const Row& row)
{
    for (const Value& v : row)
        addValue(v);
    endRow();
}

// The count must stand before the rows but is known only now, so the body is put together here.
// Values of an unfinished row would be framed without being counted, and the decoder rejects such
// leftover bytes: call endRow() or dropPartialRow() first.
std::string RowFrameWriter::take()
{
    std::string body;
    putVarint(body, rows_);
    body += body_;
    body_.clear();
    rows_ = 0;
    // Left at its old value, rowsEnd_ would make the next dropPartialRow() grow the empty body
    // with zero bytes.
    rowsEnd_ = 0;
    return frame(RowFrameKind::Rows, body);
}

std::string encodeStartFrame(std::int64_t storedRowCount)
{
    std::string body;
    putSigned(body, storedRowCount);
    return frame(RowFrameKind::Start, body);
}

std::string encodeEndFrame(std::int64_t rowsSent)
{
    std::string body;
    putSigned(body, rowsSent);
    return frame(RowFrameKind::End, body);
}

std::string encodeFailureFrame(std::int64_t rowsSent, std::string_view note)
{
    std::string body;
    putSigned(body, rowsSent);
    putVarint(body, note.size());
    body.append(note);
    return frame(RowFrameKind::Failure, body);
}

// Needs only the header, so a receiver can learn how many bytes to wait for. A length field of 300
// gives 305.
std::size_t rowFrameSize(std::string_view bytes)
{
    if (bytes.size() < kRowFrameHeader)
        fail();
    switch (static_cast<RowFrameKind>(bytes[0])) {
    case RowFrameKind::Start:
    case RowFrameKind::Rows:
    case RowFrameKind::End:
    case RowFrameKind::Failure:
        break;
    default:
        fail();
    }
    std::uint32_t n = 0;
    // Goes through uint8_t first: where char is signed, a byte such as 0xFF would otherwise widen
    // to all ones and spoil the higher bytes.
    for (int i = 0; i < 4; ++i)
        n |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[1 + i])) << (8 * i);
    if (n > kRowFrameLimit)
        fail();
    return kRowFrameHeader + n;
}

void decodeRowFrame(std::string_view bytes, std::size_t columns, RowFrame& out)
{
    // Exactly one frame is accepted; bytes missing or following it are an error.
    if (rowFrameSize(bytes) != bytes.size())
        fail();
    out.kind = static_cast<RowFrameKind>(bytes[0]);
    Cursor c(bytes.substr(kRowFrameHeader));
    switch (out.kind) {
    case RowFrameKind::Start:
    case RowFrameKind::End:
        out.number = c.signedNumber();
        break;
    case RowFrameKind::Failure: {
        out.number = c.signedNumber();
        const std::string_view note = c.bytes(c.varint());
        out.note.assign(note.data(), note.size());
        break;
    }
    case RowFrameKind::Rows: {
        // The count is checked before it sizes the vector, so a garbled one can't ask for huge
        // memory. With 100 bytes left and 3 columns, at most 33 rows fit. Dividing avoids the
        // overflow that count * columns could have. Rows without columns take no bytes, so they
        // get a fixed cap of 2^20.
        const std::uint64_t count = c.varint();
        // Every value takes at least its kind byte.
        if (columns == 0 ? count > (1u << 20) : count > c.left() / columns)
            fail();
        out.rows.resize(static_cast<std::size_t>(count));
        for (Row& row : out.rows) {
            row.resize(columns);
            for (Value& v : row)
                readValue(c, v);
        }
        if (!c.atEnd())
            fail();
        break;
    }
    }
    if (!c.atEnd())
        fail();
}

} // namespace kelvara::schema
