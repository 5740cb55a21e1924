#include "jetwriter/table_layout.h"

#include "jetwriter/jet4_text.h"
#include "jetwriter/page_bytes.h"

#include <map>
#include <stdexcept>

namespace kelvara::jetwriter {
namespace {

using schema::Field;

struct TypeRow {
    int daoType;
    unsigned char jetType;
    std::uint16_t size; // stored bytes; 0 where the field's size decides
    bool fixed;
};

// The Jet 4 type, size and row place of each DAO type a Jet 4 file holds.
constexpr TypeRow kTypes[] = {
    {schema::dbBoolean, kJetBoolean, 1, true},   {schema::dbByte, kJetByte, 1, true},
    {schema::dbInteger, kJetInteger, 2, true},   {schema::dbLong, kJetLong, 4, true},
    {schema::dbCurrency, kJetCurrency, 8, true}, {schema::dbSingle, kJetSingle, 4, true},
    {schema::dbDouble, kJetDouble, 8, true},     {schema::dbDate, kJetDateTime, 8, true},
    {schema::dbBinary, kJetBinary, 0, false},    {schema::dbText, kJetText, 0, false},
    {schema::dbLongBinary, kJetOle, 0, false},   {schema::dbMemo, kJetMemo, 0, false},
    {schema::dbGUID, kJetGuid, 16, true},        {schema::dbDecimal, kJetNumeric, 17, true},
};

const TypeRow* typeRow(int daoType)
{
    for (const TypeRow& row : kTypes)
        if (row.daoType == daoType)
            return &row;
    return nullptr;
}

constexpr std::int64_t kMaxTextCharacters = 255;
constexpr std::int64_t kMaxBinaryBytes = 510; // as the system tables' binary columns hold
constexpr std::size_t kMaxNameCharacters = 64;

ColumnLayout columnOf(const Field& field, std::uint16_t number)
{
    const TypeRow* row = typeRow(field.type);
    ColumnLayout column;
    column.name = field.name;
    column.type = row->jetType;
    column.number = number;
    // A fixed-size type is stored in the fixed part unless the field says it
    // is variable (files some tools made keep Decimal so); Text and Binary
    // only when the field says fixed. A Boolean is always in the null mask.
    const bool saysFixed = field.attributes & schema::dbFixedField;
    const bool saysVariable = (field.attributes & schema::dbVariableField) && !saysFixed;
    column.fixed = field.type == schema::dbBoolean ||
                   (row->fixed ? !saysVariable
                               : saysFixed && (field.type == schema::dbText || field.type == schema::dbBinary));
    column.storedSize = row->size;
    if (field.type == schema::dbText) {
        const std::int64_t characters = field.size <= 0 || field.size > kMaxTextCharacters ? kMaxTextCharacters : field.size;
        column.storedSize = static_cast<std::uint16_t>(characters * 2);
        column.extraFlags = kColumnCompressedUnicode;
    } else if (field.type == schema::dbBinary) {
        column.storedSize = static_cast<std::uint16_t>(field.size <= 0 || field.size > kMaxBinaryBytes ? kMaxBinaryBytes
                                                                                                      : field.size);
    } else if (field.type == schema::dbMemo) {
        column.extraFlags = kColumnCompressedUnicode;
    }
    column.flags = kColumnNullable | (column.fixed ? kColumnFixed : 0);
    if (field.attributes & schema::dbAutoIncrField) {
        if (field.type == schema::dbLong)
            column.flags |= kColumnAutoLong;
        else if (field.type == schema::dbGUID)
            column.flags |= kColumnAutoGuid;
    }
    if (field.type == schema::dbDecimal) {
        column.precision = field.precision;
        column.scale = field.scale;
    }
    return column;
}

// "+A;-B" as (name, ascending) pairs.
std::vector<std::pair<std::string, bool>> indexFields(const std::string& text)
{
    std::vector<std::pair<std::string, bool>> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(';', at);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(at, end - at);
        bool ascending = true;
        if (!part.empty() && (part[0] == '+' || part[0] == '-')) {
            ascending = part[0] == '+';
            part.erase(0, 1);
        }
        if (!part.empty())
            out.emplace_back(part, ascending);
        at = end + 1;
    }
    return out;
}

// Index names are the engine's to choose too: its foreign-key indexes are
// named ".rB" and the like, so only their length is checked.
void checkName(const std::string& name, const std::string& what, bool jetRules = true)
{
    const std::size_t characters = utf16FromUtf8(name).size();
    if (name.empty())
        throw std::invalid_argument(what + " has no name");
    if (characters > kMaxNameCharacters)
        throw std::invalid_argument(what + " '" + name + "' has a name longer than 64 characters");
    if (!jetRules)
        return;
    // The characters Jet refuses in a name, and a leading space.
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '.' || c == '!' || c == '`' || c == '[' || c == ']')
            throw std::invalid_argument(what + " '" + name + "' has a name Jet refuses (it holds " +
                                        (static_cast<unsigned char>(c) < 0x20 ? std::string("a control character")
                                                                              : "'" + std::string(1, c) + "'") +
                                        ")");
    if (name.front() == ' ')
        throw std::invalid_argument(what + " '" + name + "' has a name Jet refuses (it starts with a space)");
}

} // namespace

const ColumnLayout* TableLayout::column(std::string_view wanted) const
{
    for (const ColumnLayout& c : columns)
        if (schema::sameObjectName(c.name, wanted))
            return &c;
    return nullptr;
}

void TableLayout::appendColumn(ColumnLayout column)
{
    column.varBefore = varCount;
    if (column.fixed) {
        column.fixedOffset = column.type == kJetBoolean ? 0 : fixedSize; // a Boolean takes no room
        fixedSize = static_cast<std::uint16_t>(fixedSize + column.fixedBytes());
    } else {
        column.varIndex = varCount++;
    }
    columns.push_back(std::move(column));
}

std::optional<unsigned char> jetTypeOfField(const Field& field)
{
    if (const TypeRow* row = typeRow(field.type))
        return row->jetType;
    return std::nullopt;
}

std::string fieldTypeName(int daoType)
{
    static const std::map<int, std::string> kNames = {
        {schema::dbBigInt, "Large Number (Big Integer)"}, {schema::dbVarBinary, "VarBinary"},
        {schema::dbChar, "Char"},       {schema::dbNumeric, "Numeric"},
        {schema::dbFloat, "Float"},     {schema::dbTime, "Time"},
        {schema::dbTimeStamp, "TimeStamp"}, {101, "attachment"},
    };
    if (const auto found = kNames.find(daoType); found != kNames.end())
        return found->second;
    if (daoType > 101)
        return "multi-valued";
    return "type " + std::to_string(daoType);
}

support::Outcome whyJetCantHold(const Field& field)
{
    const auto notHeld = [](std::string why) { return support::Failure{support::FailureKind::NotHeld, std::move(why)}; };
    if (!field.expression.empty())
        return notHeld("a Jet 4 file has no calculated fields (ACE computes their values from an expression)");
    if (field.type == schema::dbDateTimeExtended)
        return notHeld("a Jet 4 file has no Date/Time Extended fields");
    if (!jetTypeOfField(field))
        return notHeld("a Jet 4 file has no " + fieldTypeName(field.type) + " fields");
    return std::nullopt;
}

TableLayout layoutTable(const schema::TableDef& table, std::vector<std::string>& notes)
{
    TableLayout layout;
    layout.name = table.name;
    checkName(table.name, "the table");
    if (table.fields.empty())
        throw std::invalid_argument("it has no fields");
    if (table.fields.size() > kMaxColumns)
        throw std::invalid_argument("it has " + std::to_string(table.fields.size()) +
                                    " fields, more than the 255 a Jet 4 table holds");
    for (const Field& field : table.fields) {
        checkName(field.name, "a field");
        if (!typeRow(field.type))
            throw std::invalid_argument("its field '" + field.name + "' is of a type a Jet 4 file can't hold (" +
                                        fieldTypeName(field.type) + ")");
        layout.appendColumn(columnOf(field, static_cast<std::uint16_t>(layout.columns.size())));
        layout.fields.push_back(field);
    }
    const std::size_t leastRow = 2 + layout.fixedSize + (layout.columns.size() + 7) / 8 + 2 * (layout.varCount + 2);
    if (leastRow > kMaxRowSize)
        throw std::invalid_argument("its fixed-size fields take " + std::to_string(layout.fixedSize) +
                                    " bytes, more than a row of a Jet 4 page holds");
    // Logical indexes, each on a real index; indexes with the same columns
    // and flags share one, as Access's foreign-key indexes do.
    for (const schema::Index& index : table.indexes) {
        RealIndexLayout real;
        bool usable = true;
        for (const auto& [name, ascending] : indexFields(index.fields)) {
            const ColumnLayout* column = layout.column(name);
            if (!column || column->longValue()) {
                usable = false;
                break;
            }
            real.columns.emplace_back(column->number, ascending);
        }
        if (!usable || real.columns.empty()) {
            notes.push_back("Table '" + table.name + "': index '" + index.name +
                            "' was left out: a field of it was left out or can't be indexed.");
            continue;
        }
        if (real.columns.size() > kMaxIndexColumns)
            throw std::invalid_argument("its index '" + index.name + "' has more than 10 fields");
        checkName(index.name, "an index", false);
        real.flags = static_cast<unsigned char>(kIndexAlwaysSet | (index.unique || index.primary ? kIndexUnique : 0) |
                                                (index.ignoreNulls ? kIndexIgnoreNulls : 0) |
                                                (index.required || index.primary ? kIndexRequired : 0));
        std::uint32_t realNumber = static_cast<std::uint32_t>(layout.realIndexes.size());
        for (std::uint32_t r = 0; r < layout.realIndexes.size(); ++r)
            if (layout.realIndexes[r].columns == real.columns && layout.realIndexes[r].flags == real.flags)
                realNumber = r;
        if (realNumber == layout.realIndexes.size())
            layout.realIndexes.push_back(real);
        LogicalIndexLayout logical;
        logical.name = index.name;
        logical.realIndex = realNumber;
        logical.type = index.primary ? kIndexTypePrimary : index.foreign ? kIndexTypeForeign : kIndexTypeNormal;
        layout.logicalIndexes.push_back(std::move(logical));
    }
    return layout;
}

std::size_t largestRowSize(const TableLayout& layout)
{
    std::size_t size = 2 + layout.fixedSize + (layout.columns.size() + 7) / 8;
    if (layout.varCount > 0)
        size += 2 + 2 * (layout.varCount + 1);
    for (const ColumnLayout& column : layout.columns)
        if (!column.fixed)
            size += column.longValue() ? 12 : column.storedSize;
    return size;
}

} // namespace kelvara::jetwriter
