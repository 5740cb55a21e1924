// A row of a Jet 4 data page from the values of its fields (mdbtools
// HACKING.md, "Jet4 Row Definition"; libmdb's mdb_crack_row reads it):
//   column count (2), the fixed part, the variable columns' bytes, then
//   from the end backwards: the null mask (a bit per column, 1 = present;
//   a Boolean's value is its bit), the number of variable columns (2),
//   their offsets (2 each, the first last) and the end of their data.
// Long values stay in the row when it has room and they are short; the
// others go to their column's long-value pages.
#pragma once

#include "jetwriter/long_values.h"
#include "jetwriter/table_layout.h"
#include "schema/row_value.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace kelvara::jetwriter {

// A value that the field can't hold; what() says why (the caller names the
// table and row).
class ValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Long values at most this long stay in their row (when it has room).
inline constexpr std::size_t kMaxInlineLongValue = 64;

// Whether a Boolean column holds Yes for the value (kept in the row's null
// mask, and the same in the column's index keys): not Null and not zero.
bool storedBoolean(const schema::Value& value);
// The text a Text or Memo column keeps for the value (another kind of value
// as its canonical text), in UTF-16 as the row and the index keys hold it.
std::u16string storedText(const schema::Value& value);
// The stored bytes of a value of a fixed-size column (not Boolean).
std::string fixedValueBytes(const ColumnLayout& column, const schema::Value& value);
// The bytes of a value of a variable column (Text, Binary), or of a long
// value before it is placed.
std::string variableValueBytes(const ColumnLayout& column, const schema::Value& value);

// Jet's day number of a "YYYY-MM-DD HH:MM:SS" text.
double jetDayNumber(std::string_view dateTime);

// One row's bytes: values[i] is the value of layout.columns[i]; long values
// that go out of the row are stored through longValues[varIndex of their
// column] (null where the column is no long value). Throws ValueError.
std::string encodeRow(const TableLayout& layout, const std::vector<const schema::Value*>& values,
                      std::vector<LongValueColumn*>& longValues);

} // namespace kelvara::jetwriter
