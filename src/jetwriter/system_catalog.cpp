#include "jetwriter/system_catalog.h"

namespace kelvara::jetwriter {
namespace {

using schema::Row;
using schema::Value;
using schema::ValueKind;

// The system tables' columns, in column-number order, as the empty Access
// files define them (their text and binary columns 510 bytes, no Unicode
// compression; 0x10 set in the flags of each, 0x20 too in Owner and SID).
struct SystemColumn {
    const char* name;
    unsigned char type;
    std::uint16_t size;
    unsigned char moreFlags;
};

struct SystemIndex {
    const char* name;
    std::vector<std::uint16_t> columns;
    unsigned char flags;
    unsigned char type;
};

constexpr unsigned char kSystemColumnFlag = 0x10;
constexpr unsigned char kSidColumnFlag = 0x20;

TableLayout systemLayout(const char* name, std::initializer_list<SystemColumn> columns,
                         std::initializer_list<SystemIndex> indexes)
{
    TableLayout layout;
    layout.name = name;
    layout.system = true;
    for (const SystemColumn& c : columns) {
        ColumnLayout column;
        column.name = c.name;
        column.type = c.type;
        column.number = static_cast<std::uint16_t>(layout.columns.size());
        column.fixed = c.type != kJetText && c.type != kJetBinary && c.type != kJetMemo && c.type != kJetOle;
        column.storedSize = c.size;
        column.flags = static_cast<unsigned char>(kColumnNullable | kSystemColumnFlag | c.moreFlags |
                                                  (column.fixed ? kColumnFixed : 0));
        layout.appendColumn(std::move(column));
    }
    for (const SystemIndex& index : indexes) {
        RealIndexLayout real;
        for (const std::uint16_t c : index.columns)
            real.columns.emplace_back(c, true);
        real.flags = index.flags;
        LogicalIndexLayout logical;
        logical.name = index.name;
        logical.realIndex = static_cast<std::uint32_t>(layout.realIndexes.size());
        logical.type = index.type;
        layout.realIndexes.push_back(std::move(real));
        layout.logicalIndexes.push_back(std::move(logical));
    }
    return layout;
}

constexpr unsigned char kUnique = kIndexAlwaysSet | kIndexUnique;
constexpr unsigned char kIgnoreNulls = kIndexAlwaysSet | kIndexIgnoreNulls;

// The security ids of the empty Access files (their workgroup's), named by their bytes.
const std::string kEngineOwner("\xA7\x31", 2);
const std::string kCreator("\xA6\x33", 2);
const std::string kSidA733("\xA7\x33", 2);
const std::string kSidA736("\xA7\x36", 2);
const std::string kLongSid("\xA4\xF7\x46\x67\xE1\x71\x67\xEE\xD7\xB1\x0F\x8F\xFE\xEF\x76\xFF\xAA\xE3\x66\x51\x05\xBD"
                          "\xD2\x9D\x4D\x4B\x39\x52\xD9\xFB\x9A\x07\x66\x0C\x5B\xD2\xD8\x7D\xDD\xB3\x1E\x65\x90\x19",
                          44);

Value whole(std::int64_t v) { return Value::whole(v); }
Value text(const std::string& s) { return Value::textual(ValueKind::Text, s); }
Value binary(const std::string& s) { return Value::textual(ValueKind::Binary, s); }

Row ace(std::int32_t object, const std::string& sid, std::int32_t acm, bool inheritable)
{
    return {whole(object), binary(sid), whole(acm), Value::boolean(inheritable)};
}

} // namespace

TableLayout msysObjectsLayout()
{
    return systemLayout("MSysObjects",
                        {{"Id", kJetLong, 4, 0},
                         {"ParentId", kJetLong, 4, 0},
                         {"Name", kJetText, 510, 0},
                         {"Type", kJetInteger, 2, 0},
                         {"DateCreate", kJetDateTime, 8, 0},
                         {"DateUpdate", kJetDateTime, 8, 0},
                         {"Owner", kJetBinary, 510, kSidColumnFlag},
                         {"Flags", kJetLong, 4, 0},
                         {"Database", kJetMemo, 0, 0},
                         {"Connect", kJetMemo, 0, 0},
                         {"ForeignName", kJetText, 510, 0},
                         {"RmtInfoShort", kJetBinary, 510, 0},
                         {"RmtInfoLong", kJetOle, 0, 0},
                         {"Lv", kJetOle, 0, 0},
                         {"LvProp", kJetOle, 0, 0},
                         {"LvModule", kJetOle, 0, 0},
                         {"LvExtra", kJetOle, 0, 0}},
                        {{"ParentIdName", {1, 2}, kUnique, kIndexTypeNormal}, {"Id", {0}, kUnique, kIndexTypePrimary}});
}

TableLayout msysAcesLayout()
{
    return systemLayout("MSysACEs",
                        {{"ObjectId", kJetLong, 4, 0},
                         {"SID", kJetBinary, 510, kSidColumnFlag},
                         {"ACM", kJetLong, 4, 0},
                         {"FInheritable", kJetBoolean, 1, 0}},
                        {{"ObjectId", {0}, kIndexAlwaysSet | kIndexRequired, kIndexTypeNormal}});
}

TableLayout msysQueriesLayout()
{
    return systemLayout("MSysQueries",
                        {{"ObjectId", kJetLong, 4, 0},
                         {"Attribute", kJetByte, 1, 0},
                         {"Order", kJetBinary, 510, 0},
                         {"Name1", kJetText, 510, 0},
                         {"Name2", kJetText, 510, 0},
                         {"Expression", kJetMemo, 0, 0},
                         {"Flag", kJetInteger, 2, 0},
                         {"LvExtra", kJetLong, 4, 0}},
                        {{"ObjectIdAttribute", {0, 1, 2}, kUnique, kIndexTypePrimary}});
}

TableLayout msysRelationshipsLayout()
{
    return systemLayout("MSysRelationships",
                        {{"szRelationship", kJetText, 510, 0},
                         {"grbit", kJetLong, 4, 0},
                         {"ccolumn", kJetLong, 4, 0},
                         {"icolumn", kJetLong, 4, 0},
                         {"szObject", kJetText, 510, 0},
                         {"szColumn", kJetText, 510, 0},
                         {"szReferencedObject", kJetText, 510, 0},
                         {"szReferencedColumn", kJetText, 510, 0}},
                        {{"szRelationship", {0}, kIgnoreNulls, kIndexTypeNormal},
                         {"szObject", {4}, kIgnoreNulls, kIndexTypeNormal},
                         {"szReferencedObject", {6}, kIgnoreNulls, kIndexTypeNormal}});
}

std::vector<CatalogObject> engineObjects(const std::string& databaseProperties)
{
    auto container = [](std::int32_t id, const char* name) {
        CatalogObject o;
        o.id = id;
        o.parentId = kRootId;
        o.name = name;
        o.type = kObjectContainer;
        o.flags = kSystemObjectFlags;
        o.engineOwned = true;
        return o;
    };
    auto systemTable = [](std::uint32_t page, const char* name) {
        CatalogObject o;
        o.id = static_cast<std::int32_t>(page);
        o.name = name;
        o.flags = kSystemObjectFlags;
        o.engineOwned = true;
        return o;
    };
    CatalogObject database;
    database.id = kMSysDbId;
    database.parentId = kDatabasesContainerId;
    database.name = "MSysDb";
    database.type = kObjectDatabase;
    database.flags = kSystemObjectFlags;
    database.properties = databaseProperties;
    return {container(kTablesContainerId, "Tables"),
            container(kDatabasesContainerId, "Databases"),
            container(kRelationshipsContainerId, "Relationships"),
            database,
            systemTable(kMSysObjectsPage, "MSysObjects"),
            systemTable(kMSysACEsPage, "MSysACEs"),
            systemTable(kMSysQueriesPage, "MSysQueries"),
            systemTable(kMSysRelationshipsPage, "MSysRelationships")};
}

Row msysObjectsRow(const CatalogObject& o, double created)
{
    auto optionalText = [](const std::optional<std::string>& s) { return s ? text(*s) : Value::null(); };
    return {whole(o.id),
            whole(o.parentId),
            text(o.name),
            whole(o.type),
            Value::real64(created),
            Value::real64(created),
            binary(o.engineOwned ? kEngineOwner : kCreator),
            whole(o.flags),
            optionalText(o.database),
            optionalText(o.connect),
            optionalText(o.foreignName),
            Value::null(),
            Value::null(),
            Value::null(),
            o.properties.empty() ? Value::null() : binary(o.properties),
            Value::null(),
            Value::null()};
}

std::vector<Row> aceRows(const CatalogObject& o)
{
    constexpr std::int32_t kAll = 1048575;
    switch (o.id) {
    case kTablesContainerId:
        return {ace(o.id, kSidA736, 983294, true), ace(o.id, kCreator, 1048319, true),
                ace(o.id, kLongSid, 1048319, true), ace(o.id, kSidA733, 1048319, true)};
    case kDatabasesContainerId:
        return {ace(o.id, kCreator, 393216, false)};
    case kRelationshipsContainerId:
        return {ace(o.id, kSidA736, 983294, true), ace(o.id, kCreator, 393217, false), ace(o.id, kLongSid, kAll, true),
                ace(o.id, kSidA733, kAll, true)};
    case kMSysDbId:
        return {ace(o.id, kCreator, 393230, false), ace(o.id, kSidA733, 14, false), ace(o.id, kLongSid, 393230, false)};
    case static_cast<std::int32_t>(kMSysObjectsPage):
        return {ace(o.id, kCreator, 393216, false), ace(o.id, kLongSid, 393300, false), ace(o.id, kSidA733, 20, false)};
    case static_cast<std::int32_t>(kMSysACEsPage):
        return {ace(o.id, kCreator, 393216, false), ace(o.id, kLongSid, 393300, false)};
    case static_cast<std::int32_t>(kMSysQueriesPage):
        return {ace(o.id, kCreator, 393216, false), ace(o.id, kLongSid, 393236, false), ace(o.id, kSidA733, 20, false)};
    case static_cast<std::int32_t>(kMSysRelationshipsPage):
        return {ace(o.id, kCreator, 917504, false), ace(o.id, kLongSid, 393236, false), ace(o.id, kSidA733, 20, false)};
    default:
        return {ace(o.id, kCreator, kAll, false), ace(o.id, kLongSid, kAll, false), ace(o.id, kSidA733, kAll, false)};
    }
}

} // namespace kelvara::jetwriter
