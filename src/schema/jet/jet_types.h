// Jet column types in DAO's terms: the type codes and sizes that DAO gives
// for a column of a given Jet type.
#pragma once

#include <cstdint>
#include <optional>

namespace kelvara::schema {

// Jet's own type codes where they differ from DAO's.
constexpr int kJetNumeric = 0x10;
constexpr int kJetComplex = 0x12;
constexpr int kJetBigInt = 0x13;
constexpr int kJetExtendedDateTime = 0x14; // Date/Time Extended (Access 2019 and later)

// DAO's dbAttachment: a complex field's type until its values are known.
constexpr int kDaoComplexUnresolved = 101;

// DAO's type code for a column of the given Jet type.
int daoTypeOfJetType(int jetType);

// DAO's complex type of a multi-valued field whose values have the given DAO
// type (dbComplexText for dbText, ...); none for types DAO has none for.
std::optional<int> daoComplexTypeOfValues(int valueDaoType);

// The size DAO gives a calculated field (ACE 14 and later) with the given
// Jet result type, from the size stored for the column, which includes a
// 23-byte header before each value.
std::int64_t calculatedFieldSize(int resultJetType, std::int64_t storedSize);

} // namespace kelvara::schema
