// A table's rows read from the file and streamed as row frames
// (schema/row_codec.h): the work of kelvara-schema-reader --rows.
#pragma once

#include "schema/jet/database_file.h"
#include "schema/row_value.h"

#include <cstdint>
#include <functional>
#include <string>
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
// "YYYY-MM-DD HH:MM:SS", the second it is in (a fraction of a second is cut,
// never rounded into the next second or day).
std::string jetDateText(double days);

// A Decimal field's 17 stored bytes (sign, then four 32-bit little-endian
// words, most significant first) as the canonical decimal text.
std::string jetDecimalText(const unsigned char* bytes, int scale);

// A GUID's 16 stored bytes as XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX.
std::string jetGuidText(const unsigned char* bytes);

} // namespace kelvara::schema::jet
