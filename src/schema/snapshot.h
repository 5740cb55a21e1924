// The database schema as the program sees it: plain data with the meanings of
// the Jet engine's Data Access Objects (DAO), independent of how it was read.
//
// All texts are UTF-8. Collections keep the order in which the reader found
// their members, so positions stay stable for as long as a snapshot lives.
//
// Errors (support/errors.h): a failure of the whole file is a SchemaError;
// a failure of one table is that TableDef's `error`.
//
// The reader's answer and the --schema JSON take each object member by
// member from its table in snapshot_members.h: a new member wants a row
// there.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::schema {

// DAO field type codes.
enum FieldType : int {
    dbBoolean = 1,
    dbByte = 2,
    dbInteger = 3,
    dbLong = 4,
    dbCurrency = 5,
    dbSingle = 6,
    dbDouble = 7,
    dbDate = 8,
    dbBinary = 9,
    dbText = 10,
    dbLongBinary = 11,
    dbMemo = 12,
    dbGUID = 15,
    dbBigInt = 16,
    dbVarBinary = 17,
    dbChar = 18,
    dbNumeric = 19,
    dbDecimal = 20,
    dbFloat = 21,
    dbTime = 22,
    dbTimeStamp = 23,
    dbDateTimeExtended = 26, // Date/Time Extended (Access 2019 and later): 100 ns steps from year 1 to 9999
    // Complex fields (ACE): attachments and the multi-valued kinds, by the
    // type of their values.
    dbAttachment = 101,
    dbComplexByte = 102,
    dbComplexInteger = 103,
    dbComplexLong = 104,
    dbComplexSingle = 105,
    dbComplexDouble = 106,
    dbComplexGUID = 107,
    dbComplexDecimal = 108,
    dbComplexText = 109,
};

// A field of a kind no documentation describes (Jet codes 0x0D, 0x0E, 0x11
// and past 0x14): this base plus its Jet code, a code DAO never gives and no
// generator has a type for, so that every target names it as left out.
constexpr int kUndocumentedFieldType = 1000;
inline bool isUndocumentedFieldType(int type) { return type > kUndocumentedFieldType; }

// DAO Field.Attributes bits.
constexpr std::int64_t dbFixedField = 1;
constexpr std::int64_t dbVariableField = 2;
constexpr std::int64_t dbAutoIncrField = 16;

// DAO object-listing values.
constexpr int kTableTypeTable = 1;
constexpr int kTableTypeQueryDef = 5;
constexpr std::int64_t dbSystemObject = 0x80000002LL;
// DAO TableDef.Attributes of linked tables: to a Jet file, through ODBC.
constexpr std::int64_t dbAttachedTable = 0x40000000LL;
constexpr std::int64_t dbAttachedODBC = 0x20000000LL;

// Thrown by lookups that fail the way a DAO collection lookup fails; what()
// is the description the user sees.
class SchemaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Field {
    std::string name = {};
    int type = 0;                // DAO type code
    std::int64_t size = 0;       // DAO units: Text in characters, Memo 0, ...
    std::int64_t attributes = 0; // dbFixedField | dbVariableField | dbAutoIncrField
    bool required = false;
    bool allowZeroLength = false;
    std::string defaultValue = {};
    std::string validationRule = {};
    std::string validationText = {};
    int precision = 0; // Decimal fields: digits in all, and after the point
    int scale = 0;
    // A calculated field (ACE 14 and later): the expression its values are
    // computed by, as Access stores it; "" for every other field. Its type
    // and size are those of its values (its ResultType).
    std::string expression = {};
    // A complex field (attachments, multi-valued, version history): the
    // fields of each of its values, named and typed as the file has them
    // (attachments: FileData, FileFlags, FileName, ...; a multi-valued
    // field: Value). The row itself holds the complex id of its values.
    // Empty for every other field, and for a complex field whose values'
    // table can't be read.
    std::vector<Field> valueFields = {};

    bool isComplex() const { return !valueFields.empty(); }
    bool operator==(const Field&) const = default;
};

struct Index {
    std::string name = {};
    std::string fields = {}; // "+Col;-Col"
    bool primary = false;
    bool unique = false;
    bool required = false;
    bool ignoreNulls = false;
    bool foreign = false;

    bool operator==(const Index&) const = default;
};

// Where a linked table has its rows: another Jet file, or (an ODBC link)
// a server the connect string names.
struct TableLink {
    std::string database = {};    // the linked file as the catalog stores it
    std::string foreignName = {}; // the table's name there
    std::string file = {};        // the file the reader found it in (absolute); empty when not found
    std::string connect = {};     // an ODBC link's connect string ("DSN=...;UID=...")

    bool isOdbc() const { return !connect.empty(); }
    bool operator==(const TableLink&) const = default;
};

struct TableDef {
    std::string name = {};
    std::vector<Field> fields = {};
    std::vector<Index> indexes = {};
    // Non-empty when this table could not be read (for example a linked
    // table whose file is gone); fields and indexes are then empty.
    std::string error = {};
    // The table's own validation rule (TableDef.ValidationRule), which may
    // compare its fields ("[Shipped]>=[Ordered]"), and the text Access shows
    // when a row breaks it.
    std::string validationRule = {};
    std::string validationText = {};
    // Set only on the tables the engines' scripts add for a complex field
    // (sqlgen/complex_tables.h): the table and field whose values it holds.
    // Never set by the reader.
    std::string valuesOfTable = {};
    std::string valuesOfField = {};

    bool holdsComplexValues() const { return !valuesOfField.empty(); }
    // Set for a linked table: from another Jet file (its fields and indexes
    // are those of the table there) or through ODBC (those of the copy of
    // its definition this file keeps).
    TableLink link = {};

    bool readFailed() const { return !error.empty(); }
    bool isLinked() const { return !link.foreignName.empty(); }
    bool operator==(const TableDef&) const = default;
};

struct QueryDef {
    std::string name = {};
    std::string sql = {}; // as DAO's QueryDef.SQL gives it
    bool passThrough = false; // its SQL is for an ODBC server, not for Jet

    bool operator==(const QueryDef&) const = default;
};

// DAO Relation.Attributes bits.
constexpr std::int64_t dbRelationUnique = 1;
constexpr std::int64_t dbRelationDontEnforce = 2;
constexpr std::int64_t dbRelationUpdateCascade = 256;
constexpr std::int64_t dbRelationDeleteCascade = 4096;
constexpr std::int64_t dbRelationDeleteSetNull = 8192;
constexpr std::int64_t dbRelationLeft = 16777216;
constexpr std::int64_t dbRelationRight = 33554432;

// One column pair of a relation: a field of the primary table and the field
// of the foreign table that refers to it.
struct RelationField {
    std::string name = {};
    std::string foreignName = {};

    bool operator==(const RelationField&) const = default;
};

// A relationship as DAO's Relation shows it.
struct Relation {
    std::string name = {};
    std::string table = {};        // the primary side
    std::string foreignTable = {}; // the side that refers to it
    std::vector<RelationField> fields = {}; // in column order
    std::int64_t attributes = 0;       // dbRelation... bits as stored

    bool enforced() const { return (attributes & dbRelationDontEnforce) == 0; }
    bool operator==(const Relation&) const = default;
};

// One row of the database's object listing (DAO's ListTables).
struct ObjectEntry {
    std::string name = {};
    int tableType = kTableTypeTable; // 5 for a querydef
    std::int64_t attributes = 0;     // dbSystemObject bits for system objects

    bool isSystemObject() const { return (attributes & dbSystemObject) != 0; }
    bool isQueryDef() const { return (tableType & kTableTypeQueryDef) == kTableTypeQueryDef; }
    // A table whose rows are on a server, not in a Jet file.
    bool isLinkedThroughOdbc() const { return (attributes & dbAttachedODBC) != 0; }
    bool operator==(const ObjectEntry&) const = default;
};

// A linked file encrypted with a password (or with a Jet 4 database
// password) that the read was given no password for, or a wrong one: the
// tables linked to it carry the error, and the file's own password, once
// given, opens them in the next read.
struct LockedLinkedFile {
    std::string path;           // absolute, as in Snapshot::filesRead
    bool passwordWrong = false; // one was given, and the file refused it
    bool operator==(const LockedLinkedFile&) const = default;
};

struct Snapshot {
    std::string name;                // the path as opened
    std::int64_t collatingOrder = 0; // DAO's CollatingOrder, e.g. 1033
    std::vector<ObjectEntry> objects; // sorted by name without regard to case
    std::vector<TableDef> tables;
    std::vector<QueryDef> queries;
    std::vector<Relation> relations; // in stored order, none of system tables
    // What the reader found damaged and could not read, one sentence each:
    // empty for a healthy file. A snapshot with damage holds only what
    // could be read and must not pass for the whole schema.
    std::vector<std::string> damage;
    // Every file the read opened, as absolute paths: the database first, then
    // each linked file (those linked from linked files too). Not part of the
    // schema; a writer checks it so that its output never replaces an input.
    std::vector<std::string> filesRead;
    // The linked files (those linked from linked files too) that want a
    // password, once each, in the order first met.
    std::vector<LockedLinkedFile> lockedLinkedFiles;

    // Lookups by name without regard to case, as DAO's collections do.
    // They throw SchemaError when there is no such object.
    const TableDef& tableDef(std::string_view tableName) const;
    const QueryDef& queryDef(std::string_view queryName) const;
    const TableDef* findTableDef(std::string_view tableName) const;
    const QueryDef* findQueryDef(std::string_view queryName) const;
    const ObjectEntry* findObject(std::string_view objectName) const;

    bool isDamaged() const { return !damage.empty(); }
    bool operator==(const Snapshot&) const = default;
};

// The description of a lookup that found no such object, as DAO words it:
// kind is "table" or "query".
std::string itemNotFoundDescription(std::string_view kind, std::string_view name);

// For a snapshot with damage: "The file 'path' is damaged:" and each note
// of its damage on a line of its own (at most maxNotes of them, then how
// many more there are).
std::string damageMessage(const Snapshot& snapshot, std::size_t maxNotes = 12);

// Case-insensitive comparison of Jet object names (ASCII and Latin-1 letters
// folded; names are otherwise compared byte for byte).
bool sameObjectName(std::string_view a, std::string_view b);

// The order of the object listing: names compared with the same folding,
// character by character.
bool objectNameLess(std::string_view a, std::string_view b);

} // namespace kelvara::schema
