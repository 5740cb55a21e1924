// The DAO type codes and sizes given for Jet column types: the ones whose
// Jet code differs from DAO's, calculated fields and multi-valued fields.
#include "schema/jet/jet_types.h"
#include "schema/snapshot.h"

#include <gtest/gtest.h>

namespace {

using namespace kelvara::schema;

TEST(JetTypes, DaoTypeOfEveryJetType)
{
    const struct {
        int jet;
        int dao;
    } cases[] = {
        {0x01, dbBoolean}, {0x02, dbByte},   {0x03, dbInteger}, {0x04, dbLong},
        {0x05, dbCurrency}, {0x06, dbSingle}, {0x07, dbDouble}, {0x08, dbDate},
        {0x09, dbBinary},  {0x0A, dbText},   {0x0B, dbLongBinary}, {0x0C, dbMemo},
        {0x0F, dbGUID},    {0x10, dbDecimal}, {0x12, kDaoComplexUnresolved}, {0x13, dbBigInt},
        // Date/Time Extended shares its Jet code with DAO's Decimal; it is a date.
        {0x14, dbDateTimeExtended},
        // Kinds no documentation describes: a code no generator has a type for
        // (0x11 is not DAO's dbVarBinary).
        {0x0D, 1013}, {0x0E, 1014}, {0x11, 1017}, {0x15, 1021},
    };
    for (const auto& c : cases)
        EXPECT_EQ(daoTypeOfJetType(c.jet), c.dao) << "Jet type " << c.jet;
}

TEST(JetTypes, MultiValuedFieldsGetTheComplexTypeOfTheirValues)
{
    const struct {
        int values;
        int complex;
    } cases[] = {
        {dbByte, 102}, {dbInteger, 103}, {dbLong, 104}, {dbSingle, 105},
        {dbDouble, 106}, {dbGUID, 107}, {dbDecimal, 108}, {dbText, 109},
    };
    for (const auto& c : cases)
        EXPECT_EQ(daoComplexTypeOfValues(c.values), c.complex) << "values of type " << c.values;
    EXPECT_EQ(daoComplexTypeOfValues(dbMemo), std::nullopt);
    EXPECT_EQ(daoComplexTypeOfValues(dbDate), std::nullopt);
}

TEST(JetTypes, CalculatedFieldsHaveTheSizeOfTheirResult)
{
    // The stored size of a calculated column includes a 23-byte header;
    // fixed-size results are stored in 39 bytes whatever their type.
    const struct {
        int resultJetType;
        std::int64_t stored;
        std::int64_t size;
    } cases[] = {
        {0x01, 39, 1}, {0x03, 39, 2}, {0x04, 39, 4}, {0x05, 39, 8}, {0x06, 39, 4},
        {0x07, 39, 8}, {0x08, 39, 8}, {0x0F, 39, 16}, {0x10, 39, 17}, {0x13, 39, 8},
        {0x0A, 509, 243}, // Text: (stored - 23) / 2 characters
        {0x0A, 10, 0},    // a damaged size gives no characters, not a negative count
        {0x0C, 39, 0},    // Memo
    };
    for (const auto& c : cases)
        EXPECT_EQ(calculatedFieldSize(c.resultJetType, c.stored), c.size) << "result type " << c.resultJetType;
}

} // namespace
