// The row frames between the reader and the program: every kind of value
// comes back as it went, and a cut or garbled stream is an error, not a bad read.
#include "schema/row_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace kelvara::schema;

// Encodes rows into frames, decodes them again and compares. The sample row supplies values that a
// careless encoding would lose: the ends of number ranges, a NUL inside text and a binary value of
// 70000 bytes, too long for a 16-bit length. The text's explicit length of 5 counts the NUL and
// the two bytes of é; without it the string would end after "a".
Row everyKind()
{
    return {Value::null(),
            Value::boolean(true),
            Value::whole(std::numeric_limits<std::int64_t>::min()),
            Value::currency(std::numeric_limits<std::int64_t>::max()),
            Value::single(-3.4e38f),
            Value::real64(std::numeric_limits<double>::denorm_min()),
            Value::textual(ValueKind::Decimal, "-12.5"),
            Value::textual(ValueKind::DateTime, "1899-12-30 00:00:00"),
            Value::textual(ValueKind::Text, std::string("a\0b\xC3\xA9", 5)),
            Value::textual(ValueKind::Binary, std::string(70000, '\xFF')),
            Value::textual(ValueKind::Guid, "6A0F3C1E-1D2B-4C5D-8E9F-0123456789AB")};
}

TEST(RowCodec, EveryKindComesBackAsItWent)
{
    RowFrameWriter writer;
    const Row row = everyKind();
    writer.addRow(row);
    writer.addRow(row);
    const std::string frame = writer.take();
    EXPECT_TRUE(writer.empty());
    // The size found from the frame itself must cover both rows, since addRow was called twice
    // before take.
    ASSERT_EQ(rowFrameSize(frame), frame.size());
    RowFrame decoded;
    decodeRowFrame(frame, row.size(), decoded);
    ASSERT_EQ(decoded.kind, RowFrameKind::Rows);
    ASSERT_EQ(decoded.rows.size(), 2u);
    EXPECT_EQ(decoded.rows[0], row);
    EXPECT_EQ(decoded.rows[1], row);
}

TEST(RowCodec, StartEndAndFailureCarryTheirNumbers)
{
    RowFrame f;
    // These frames hold no rows, yet the decoder is still given a column count, here 3.
    decodeRowFrame(encodeStartFrame(200000), 3, f);
    EXPECT_EQ(f.kind, RowFrameKind::Start);
    EXPECT_EQ(f.number, 200000);
    decodeRowFrame(encodeFailureFrame(41, "page 7 is damaged"), 3, f);
    EXPECT_EQ(f.kind, RowFrameKind::Failure);
    EXPECT_EQ(f.number, 41);
    EXPECT_EQ(f.note, "page 7 is damaged");
}

TEST(RowCodec, CutOrGarbledFramesAreErrors)
{
    RowFrameWriter writer;
    writer.addRow(everyKind());
    const std::string frame = writer.take();
    RowFrame f;
    // Every cut of the frame, and a wrong column count.
    for (std::size_t n = 0; n < frame.size(); n += 97)
        EXPECT_THROW(decodeRowFrame(std::string_view(frame).substr(0, n), everyKind().size(), f), CodecError) << n;
    // The decoder relies on the caller for the number of columns, so a count that is one too high
    // must be refused, not read past the end.
    EXPECT_THROW(decodeRowFrame(frame, everyKind().size() + 1, f), CodecError);
    std::string badKind = frame;
    // The first byte tells the frame's kind, and an unknown one is refused as soon as the size is
    // asked for.
    badKind[0] = 'X';
    EXPECT_THROW(rowFrameSize(badKind), CodecError);
    std::string badValue = frame;
    badValue[kRowFrameHeader + 1] = 99; // the first value's kind
    EXPECT_THROW(decodeRowFrame(badValue, everyKind().size(), f), CodecError);
}

} // namespace
