// MS Access: the document dialect of Jet's own DDL, written from the stored
// text; no translation.
#include "sqlgen/engines/engines.h"

#include "schema/snapshot.h"
#include "sqlgen/sql_dialect.h"

#include <array>

namespace kelvara::sqlgen {
namespace {

using namespace schema; // the dbXxx type codes

// Only Text takes its length from the field; the other rows are bare words. An auto-increment
// dbLong isn't told apart here: its word, Counter, is in autoIncrementLong below, so dbLong stands
// for plain Long in this table.
constexpr std::array kAccessTypes{
    SqlTypeRow{dbBoolean, "Bit"},
    SqlTypeRow{dbByte, "Byte"},
    SqlTypeRow{dbInteger, "Short"},
    SqlTypeRow{dbLong, "Long"},
    SqlTypeRow{dbCurrency, "Currency"},
    SqlTypeRow{dbSingle, "Single"},
    SqlTypeRow{dbDouble, "Double"},
    SqlTypeRow{dbDate, "Date"},
    SqlTypeRow{dbText, "Text", TypeSize::FieldSize},
    SqlTypeRow{dbLongBinary, "LongBinary"},
    SqlTypeRow{dbMemo, "Memo"},
};

} // namespace

// The extern declaration in engines.h gives this const object external linkage, which
// engine_list.cpp needs to take its address. It is first in that list, so describe() also returns
// it for a dialect value no row has. Designated initializers must stay in the struct's member
// order.
constinit const DialectDescription kAccessDialect = {
    .dialect = SqlDialect::MsAccess,
    .cliName = "access",
    .menuCaption = "&MS Access",
    .displayName = "MS Access",
    .openQuote = '[',
    .closeQuote = ']',
    .lineEnd = "\r\n",
    .types = kAccessTypes,
    .unknownType = {0, "<Unknown Field Type>"},
    .autoIncrementLong = SqlTypeRow{dbLong, "Counter"},
    .nullability = Nullability::NotWritten,
    .layout = TableLayout::DocumentBlocks,
    .keysAsConstraints = false,
    .indexWithClause = true,
    .orderWords = true,
    .defaults = DefaultForm::StoredText,
    .views = ViewForm::None,
    .foreignKeys = ForeignKeyPlacement::None,
    .checkConstraints = false,
    .constraintNames = NameScope::Table,
    .bytesPerCharacter = 1,
};

} // namespace kelvara::sqlgen
