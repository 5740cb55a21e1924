// How a table's fields and indexes are laid out in a Jet 4 file: each
// field's Jet type, its place in a row (the fixed part or the table of
// variable columns), its flags; each index as the logical index DAO shows
// and the real index (columns, flags, pages) behind it.
//
// Facts: mdbtools HACKING.md ("TDEF", "Columns flags", "Index flags"),
// libmdb's table.c, and the table definitions of the Access-made files
// (Jet 4 column entries: sort order 0x409 for text, precision and scale
// for Decimal, flag 0x01 of the second flag byte for Unicode compression).
#pragma once

#include "schema/snapshot.h"
#include "support/outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::jetwriter {

// Jet 4 column type codes (mdbtools HACKING.md).
enum JetType : unsigned char {
    kJetBoolean = 0x01,
    kJetByte = 0x02,
    kJetInteger = 0x03,
    kJetLong = 0x04,
    kJetCurrency = 0x05,
    kJetSingle = 0x06,
    kJetDouble = 0x07,
    kJetDateTime = 0x08,
    kJetBinary = 0x09,
    kJetText = 0x0A,
    kJetOle = 0x0B,
    kJetMemo = 0x0C,
    kJetGuid = 0x0F,
    kJetNumeric = 0x10,
};

// Column flags (first flag byte).
inline constexpr unsigned char kColumnFixed = 0x01;
inline constexpr unsigned char kColumnNullable = 0x02;
inline constexpr unsigned char kColumnAutoLong = 0x04;
inline constexpr unsigned char kColumnAutoGuid = 0x40;
// Second flag byte.
inline constexpr unsigned char kColumnCompressedUnicode = 0x01;

// Real-index flags.
inline constexpr unsigned char kIndexUnique = 0x01;
inline constexpr unsigned char kIndexIgnoreNulls = 0x02;
inline constexpr unsigned char kIndexRequired = 0x08;
inline constexpr unsigned char kIndexAlwaysSet = 0x80; // set on every index Access 2000 and later make

// Logical-index types.
inline constexpr unsigned char kIndexTypeNormal = 0;
inline constexpr unsigned char kIndexTypePrimary = 1;
inline constexpr unsigned char kIndexTypeForeign = 2;

inline constexpr std::size_t kMaxIndexColumns = 10;

struct ColumnLayout {
    std::string name; // UTF-8
    unsigned char type = 0;
    std::uint16_t number = 0;      // position in the table
    bool fixed = false;            // in the row's fixed part
    std::uint16_t fixedOffset = 0; // fixed: where in the fixed part
    std::uint16_t varIndex = 0;    // variable: its entry in the row's offset table
    std::uint16_t varBefore = 0;   // variable columns before this one
    std::uint16_t storedSize = 0;  // bytes (Text: characters * 2; 0 for Memo and OLE)
    unsigned char flags = 0;
    unsigned char extraFlags = 0;
    int precision = 0;
    int scale = 0;

    bool autoLong() const { return flags & kColumnAutoLong; }
    bool longValue() const { return type == kJetMemo || type == kJetOle; }
    bool compressed() const { return extraFlags & kColumnCompressedUnicode; }
    // A fixed column's bytes in the fixed part (a Boolean lives in the null mask).
    std::uint16_t fixedBytes() const { return fixed && type != kJetBoolean ? storedSize : 0; }
};

struct RealIndexLayout {
    std::vector<std::pair<std::uint16_t, bool>> columns; // column number, ascending
    unsigned char flags = kIndexAlwaysSet;
};

struct LogicalIndexLayout {
    std::string name;
    std::uint32_t realIndex = 0;
    unsigned char type = kIndexTypeNormal;
    // A foreign-key index: the other table's definition page and index.
    std::uint32_t relatedTablePage = 0;
    std::int32_t relatedIndex = -1;
    unsigned char relatedTableType = 0;
    bool cascadeUpdates = false;
    bool cascadeDeletes = false;
};

struct TableLayout {
    std::string name;
    bool system = false;
    std::vector<ColumnLayout> columns; // by number
    std::uint16_t fixedSize = 0;       // bytes of the fixed part
    std::uint16_t varCount = 0;
    std::vector<RealIndexLayout> realIndexes;
    std::vector<LogicalIndexLayout> logicalIndexes;
    std::vector<schema::Field> fields; // the fields as given (properties, DAO types)

    const ColumnLayout* column(std::string_view name) const;
    // Adds the column after the others, placing it in the row: at the end of
    // the fixed part or as the next variable column.
    void appendColumn(ColumnLayout column);
};

// The Jet 4 column type of a DAO field type; nullopt for a type a Jet 4
// file can't hold (Big Integer, the ODBC types, complex fields).
std::optional<unsigned char> jetTypeOfField(const schema::Field& field);

// A short name of a DAO type for messages ("Big Integer", "attachment").
std::string fieldTypeName(int daoType);

// Why a Jet 4 file can't hold the field (NotHeld), its message the end of a
// sentence ("a Jet 4 file has no attachment fields"); nullopt when it can.
// Besides the types
// it has no column for, ACE's calculated fields (those with an expression),
// which DAO shows by the type of their values.
support::Outcome whyJetCantHold(const schema::Field& field);

// The layout of a table (fields whose type Jet 4 holds; the caller leaves
// the others out). Indexes name fields by name; one on a missing field is
// left out and named in notes. Throws std::invalid_argument with the
// reason when the table passes a limit of the format (255 columns, a
// fixed part larger than a row, 10 columns in an index, names too long).
TableLayout layoutTable(const schema::TableDef& table, std::vector<std::string>& notes);

// The largest row of the layout: fixed part, every variable column at its
// largest (long values as their 12-byte reference), the offsets and the mask.
std::size_t largestRowSize(const TableLayout& layout);

} // namespace kelvara::jetwriter
