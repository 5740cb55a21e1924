/*
 * Translates Jet column type codes into DAO's and derives two facts from DAO types: the complex
 * type for a given value type, and the size of a calculated field. The size function translates
 * its Jet code first, so its cases are DAO codes. Nothing here keeps state.
 */
#include "schema/jet/jet_types.h"

#include "schema/snapshot.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kelvara::schema {

namespace {

constexpr std::pair<int, int> kComplexTypes[] = {
    {dbByte, dbComplexByte},     {dbInteger, dbComplexInteger}, {dbLong, dbComplexLong},
    {dbSingle, dbComplexSingle}, {dbDouble, dbComplexDouble},   {dbGUID, dbComplexGUID},
    {dbDecimal, dbComplexDecimal}, {dbText, dbComplexText},
};

constexpr std::int64_t kCalculatedValueHeader = 23;

} // namespace

int daoTypeOfJetType(int jetType)
{
    switch (jetType) {
    case kJetNumeric:
        return dbDecimal;
    case kJetComplex:
        return kDaoComplexUnresolved;
    case kJetBigInt:
        return dbBigInt;
    case kJetExtendedDateTime:
        // Its Jet code is DAO's code for Decimal.
        return dbDateTimeExtended;
    // Named one by one because they lie below 0x14, so the default branch would pass them on as if
    // they were DAO codes; 0x0D becomes kUndocumentedFieldType + 13.
    case 0x0D:
    case 0x0E:
    case 0x11:
        return kUndocumentedFieldType + jetType;
    default:
        // Jet's other codes from 1 to 15 are DAO's.
        return jetType > kJetExtendedDateTime ? kUndocumentedFieldType + jetType : jetType;
    }
}

std::optional<int> daoComplexTypeOfValues(int valueDaoType)
{
    const auto found = std::find_if(std::begin(kComplexTypes), std::end(kComplexTypes),
                                    [&](const auto& pair) { return pair.first == valueDaoType; });
    if (found == std::end(kComplexTypes))
        return std::nullopt;
    return found->second;
}

std::int64_t calculatedFieldSize(int resultJetType, std::int64_t storedSize)
{
    switch (daoTypeOfJetType(resultJetType)) {
    case dbBoolean:
    case dbByte:
        return 1;
    case dbInteger:
        return 2;
    case dbLong:
    case dbSingle:
        return 4;
    case dbCurrency:
    case dbDouble:
    case dbDate:
    case dbBigInt:
        return 8;
    case dbGUID:
        return 16;
    case dbDecimal:
        return 17;
    case dbText:
        // Text takes two bytes a character: 43 stored bytes give (43 - 23) / 2 = 10, and 23 or
        // fewer give 0 instead of a negative size.
        return storedSize > kCalculatedValueHeader ? (storedSize - kCalculatedValueHeader) / 2 : 0;
    default:
        return 0;
    }
}

} // namespace kelvara::schema
