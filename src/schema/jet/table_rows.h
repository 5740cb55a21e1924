// A table's rows read from the file and streamed as row frames
// (schema/row_codec.h): the work of kelvara-schema-reader --rows.
#pragma once

#include "schema/jet/database_file.h"
#include "schema/row_value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::schema::jet {

// Sends one whole frame; throws when the program is gone.
using FrameSender = std::function<void(const std::string& frame)>;

// Reads the named columns of every row of the table, in stored order, and
// sends a Start frame, Rows frames, and last an End frame, or a Failure frame
// where a row can't be read. A linked table is read from its linked file.
// Rows are checked as they are read: a row that can't be read (its bytes,
// a long value, a value of the wrong size) ends the read there; so does
// finding fewer rows than the definition records.
void streamTableRows(OpenDatabase& db, const std::string& table, const std::vector<std::string>& columns,
                     const FrameSender& send);

// The same frames for the values of a complex field of the table: a row per
// value, holding the complex id of the table's row it belongs to and then
// the value's own fields (Field::valueFields), in the order of those ids
// and, for one id, of the order the values were added in. An attachment's
// FileData is the file as it was attached (uncompressed).
void streamComplexFieldValues(OpenDatabase& db, const std::string& table, const std::string& field,
                              const FrameSender& send);

// The value of a Date/Time field: Jet's day count since 1899-12-30, whose
// fraction is the time of day (for days before that date, the integer part
// counts the days back and the fraction's absolute value is the time), as
// "YYYY-MM-DD HH:MM:SS" and, for a time that is not a whole second, its
// milliseconds without trailing zeros (".5", ".999"): to the nearest
// millisecond, but never rounded into the next second or day.
std::string jetDateText(double days);

// A Decimal field's 17 stored bytes (sign, then four 32-bit little-endian
// words, most significant first) as the canonical decimal text.
std::string jetDecimalText(const unsigned char* bytes, int scale);

// A Date/Time Extended value (ACE 16 and later, Jackcess ColumnImpl): 42
// bytes of ASCII, "<days since 0001-01-01>:<time of day in 100 ns>:7", the
// numbers zero-padded to 19 digits, then a NUL. As "YYYY-MM-DD HH:MM:SS",
// then the fraction's digits (up to 7, no trailing zeros) when it has one;
// nullopt when the bytes are no such value.
std::optional<std::string> extendedDateText(std::string_view bytes);

// A calculated Decimal's bytes (Jackcess CalculatedColumnUtil): a 2-byte
// length (of what follows it), the scale, a sign byte, then the unscaled
// value in at most 16 bytes: when their count is no multiple of 8 the first
// 4 are a little-endian word, and each 8 after them a little-endian quad
// word, the most significant first. nullopt when they are cut short.
std::optional<std::string> calculatedDecimalText(std::string_view bytes);

// A GUID's 16 stored bytes as XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX.
std::string jetGuidText(const unsigned char* bytes);

} // namespace kelvara::schema::jet
