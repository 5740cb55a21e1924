// The codes of MSysQueries' rows: the Attribute column's values, the type
// row's kinds, the bits of the flag and column rows, and the names Access
// gives the halves of a union. The reader's rebuild of a query's text and the
// writer's rows of a query read them from here.
#pragma once

#include <string_view>

namespace kelvara::schema::query_rows {

// Values of the Attribute column.
enum Attribute : int {
    kStartRow = 0,
    kTypeRow = 1,
    kParameterRow = 2,
    kFlagRow = 3,
    kRemoteDatabaseRow = 4,
    kTableRow = 5,
    kColumnRow = 6,
    kJoinRow = 7,
    kWhereRow = 8,
    kGroupByRow = 9,
    kHavingRow = 10,
    kOrderByRow = 11,
    kEndRow = 255,
};

// The type row's Flag: the kind of query.
enum QueryKind : int {
    kSelectQuery = 1,
    kMakeTableQuery = 2,
    kAppendQuery = 3,
    kUpdateQuery = 4,
    kDeleteQuery = 5,
    kCrosstabQuery = 6,
    kDataDefinitionQuery = 7,
    kPassThroughQuery = 8,
    kUnionQuery = 9,
};

// Bits of the flag row's Flag.
constexpr int kSelectStarBit = 0x01;
constexpr int kDistinctBit = 0x02;
constexpr int kOwnerAccessBit = 0x04;
constexpr int kDistinctRowBit = 0x08;
constexpr int kTopBit = 0x10;
constexpr int kPercentBit = 0x20;
// A union query's flag row: Access sets the first bit always, the second
// for a plain UNION (without ALL; the same bit as DISTINCT).
constexpr int kUnionBits = 0x01;
constexpr int kUnionWithoutAllBit = 0x02;

// Bits of a column row's Flag: an appended value (VALUES) of an append query
// (the 16-bit Flag column holds it as -32768), a crosstab's pivot column and
// its row headings.
constexpr int kAppendValueBit = 0x8000;
constexpr int kPivotBit = 0x01;
constexpr int kRowHeadingBit = 0x02;

// Name2 of the two table rows that hold a union query's halves.
constexpr std::string_view kUnionFirstPart = "X7YZ_____1";
constexpr std::string_view kUnionSecondPart = "X7YZ_____2";

// A sort key's Name1 for a descending order.
constexpr std::string_view kDescendingMark = "D";

struct CodeName {
    int code;
    std::string_view name;
};

// A parameter row's Flag: the type name PARAMETERS writes.
constexpr CodeName kParameterTypes[] = {
    {0, "Value"},     {1, "Bit"},         {2, "Byte"},        {3, "Short"},    {4, "Long"},
    {5, "Currency"},  {6, "IEEESingle"},  {7, "IEEEDouble"},  {8, "DateTime"}, {9, "Binary"},
    {10, "Text"},     {11, "LongBinary"}, {12, "LongText"},   {15, "Guid"},    {16, "Decimal"},
};
constexpr int kTextParameterType = 10;

// A join row's Flag.
constexpr CodeName kJoinTypes[] = {
    {1, " INNER JOIN "},
    {2, " LEFT JOIN "},
    {3, " RIGHT JOIN "},
};

} // namespace kelvara::schema::query_rows
