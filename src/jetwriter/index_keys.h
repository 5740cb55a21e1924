// The key of an index entry in a Jet 4 file (Access 2000-2003, text in the
// General sort order, 1033): the bytes Access writes for one row of an index.
//
// How the writer calls it: for each row of a table and each of its indexes,
//
//     std::string key;
//     for (each column of the index, in the index's order)
//         appendIndexKey(key, {field.type, ascending}, value);
//
// where value is the column's value as the data row holds it (KeyValue
// below). The entries of an index, sorted by key (then by row), become its
// pages through index_pages.h.
//
// The format (the facts are those Jackcess's IndexData.java and
// GeneralLegacyIndexCodes.java describe, checked against the index pages of
// files Access wrote):
//   - each column starts with a flag byte: 7F a value, 00 null (ascending);
//     80 a value, FF null (descending);
//   - numbers are stored big-endian: Integer, Long and Currency with the sign
//     bit flipped, Byte as it is; Single, Double and Date/Time with the sign
//     bit flipped when positive and every bit flipped when negative; a
//     descending column has every byte of its value flipped;
//   - a Decimal as FF (positive) or 00 (negative) and its 16-byte magnitude
//     big-endian, the magnitude flipped when negative (ascending) or when
//     positive (descending);
//   - a Boolean is never null: 00 for Yes, FF for No (flipped when descending);
//   - GUIDs (in textual byte order) and Binary values in 8-byte groups, each
//     followed by the count of bytes used (9: more follow);
//   - text in the codes of the General sort order (index_text_codes.inc),
//     at most 255 characters, trailing spaces dropped, then 01, the accent,
//     control-character and flag codes where there are any, and 00.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvara::jetwriter {

// One column of an index.
struct IndexColumn {
    int type = 0;          // the field's DAO type code (schema::FieldType)
    bool ascending = true;
};

// A field's value as the row stores it.
struct KeyValue {
    bool isNull = true;
    // Every type but Text and Memo: the bytes of the value as the data row
    // holds them (little-endian numbers; a GUID as stored, its first three
    // groups little-endian; a Binary value as it is). A Boolean: one byte,
    // nonzero for Yes (the row keeps it in its null mask).
    std::string_view bytes;
    // Text and Memo: the text as UTF-16 code units.
    std::u16string_view text;

    static KeyValue null() { return {}; }
    static KeyValue stored(std::string_view b) { return {false, b, {}}; }
    static KeyValue ofText(std::u16string_view t) { return {false, {}, t}; }
};

// Whether a field of that DAO type code can be a key column.
bool isIndexableType(int type);

// Appends the column's part of the key. Throws std::invalid_argument for a
// type that can't be indexed or a value whose length doesn't fit its type.
void appendIndexKey(std::string& key, const IndexColumn& column, const KeyValue& value);

// The whole key of one row: the columns' parts in order.
std::string indexKey(const std::vector<IndexColumn>& columns, const std::vector<KeyValue>& values);

// Text as its key bytes alone, without the flag byte (General sort order).
std::string textKeyBytes(std::u16string_view text, bool ascending);

} // namespace kelvara::jetwriter
