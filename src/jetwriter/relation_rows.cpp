// MSysRelationships holds a relation as one row per column pair, every row
// carrying the relation's name, tables, pair count and attributes (the rows
// of the shared files Access made; Jackcess impl/RelationshipImpl.java and
// DatabaseImpl.java read the same columns).
#include "jetwriter/relation_rows.h"

#include <cstdint>

namespace kelvara::jetwriter {

namespace {

// A relation joins at most as many columns as an index holds.
constexpr std::size_t kMaxRelationColumns = 10;

struct AttributeName {
    std::int64_t bit;
    const char* words;
};

constexpr AttributeName kNotInJet4[] = {
    {schema::dbRelationDeleteSetNull, "cascade to null (setting the foreign key to Null when the record goes)"},
};

std::string quotedName(const std::string& name)
{
    return "'" + name + "'";
}

// Why the relation can't be stored, or "".
std::string defect(const schema::Relation& relation)
{
    if (relation.name.empty())
        return "a relation has no name";
    const std::string which = "relation " + quotedName(relation.name);
    if (relation.table.empty() || relation.foreignTable.empty())
        return which + " lacks a table name";
    if (relation.fields.empty())
        return which + " has no column pairs";
    if (relation.fields.size() > kMaxRelationColumns)
        return which + " joins " + std::to_string(relation.fields.size()) + " columns; a relation joins at most " +
               std::to_string(kMaxRelationColumns);
    for (const schema::RelationField& pair : relation.fields)
        if (pair.name.empty() || pair.foreignName.empty())
            return which + " lacks a column name";
    if (relation.attributes < 0 || relation.attributes > INT32_MAX)
        return which + " has attributes " + std::to_string(relation.attributes) + ", which are no relation's";
    return {};
}

} // namespace

RelationRows relationRows(const schema::Relation& relation)
{
    RelationRows result;
    if (const std::string why = defect(relation); !why.empty()) {
        result.failure = {support::FailureKind::NotHeld, why};
        return result;
    }
    std::int64_t attributes = relation.attributes;
    for (const AttributeName& attribute : kNotInJet4) {
        if ((attributes & attribute.bit) == 0)
            continue;
        attributes &= ~attribute.bit;
        result.leftOut.push_back("relation " + quotedName(relation.name) + ": " + attribute.words +
                                 " is left out; a Jet 4 file has no such rule");
    }
    const auto grbit = static_cast<std::int32_t>(attributes);
    const auto count = static_cast<std::int32_t>(relation.fields.size());
    for (std::int32_t i = 0; i < count; ++i) {
        const schema::RelationField& pair = relation.fields[static_cast<std::size_t>(i)];
        result.rows.push_back({count, grbit, i, pair.foreignName, relation.foreignTable, pair.name, relation.table,
                               relation.name});
    }
    return result;
}

} // namespace kelvara::jetwriter
